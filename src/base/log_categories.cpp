#include "base/log_categories.h"

Q_LOGGING_CATEGORY(lcApp, "quillmere.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBase, "quillmere.base", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDb, "quillmere.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOracle, "quillmere.oracle", QtInfoMsg)
Q_LOGGING_CATEGORY(lcJoin, "quillmere.join", QtInfoMsg)

#pragma once

#include <QLoggingCategory>

// The log's categories, one a layer, each on from its information lines up:
// QT_LOGGING_RULES names them ("quillmere.join.info=false").
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcBase)
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcOracle)
Q_DECLARE_LOGGING_CATEGORY(lcJoin)

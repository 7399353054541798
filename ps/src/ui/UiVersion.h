#pragma once
#include <QString>

// Qt version the UI was built against, for the start-up log.
QString uiQtVersion();

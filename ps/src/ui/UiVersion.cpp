/*
 * Returns the Qt version string fixed at compile time by QT_VERSION_STR.
 */
#include "UiVersion.h"

QString uiQtVersion() { return QStringLiteral(QT_VERSION_STR); }

// The in-app update check is not part of this build yet: both entry points leave the update
// page as the form built it.
#include "GeneralSettingDialog.h"

void GeneralSettingDialog::initUpdateLocalServer() {}

void GeneralSettingDialog::showOfflineVersion() {}

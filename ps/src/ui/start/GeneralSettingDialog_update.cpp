// The settings dialog's side of the in-app update check: the check drives the update page.
#include "GeneralSettingDialog.h"
#include "UpdateCheck.h"

void GeneralSettingDialog::makeUpdateCheck() {
  if (updateCheck) return;
  UpdatePageWidgets page;
  page.oldVersion = ui.label_OldVerNum;
  page.newVersion = ui.label_NewVerNum;
  page.update = ui.Btn_update;
  page.pages = ui.stackedWidget_2;
  page.progress = ui.progressBar;
  page.reload = ui.Btn_reload;
  page.ok = ui.BtnOk;
  page.cancel = ui.BtnCancel;
  page.close = ui.BtnClose;
  updateCheck = new UpdateCheck(page, UpdateCheck::dialogSeams(), this);
}

void GeneralSettingDialog::takeUpdateState() {
  if (!updateCheck) return;
  app_software_name = updateCheck->appSoftwareName();
  versionInfoPath = updateCheck->versionInfoPath();
  lastVersion = updateCheck->lastVersion();
  newVersionFound = updateCheck->newVersionFound();
}

void GeneralSettingDialog::initUpdateLocalServer() {
  makeUpdateCheck();
  updateCheck->initUpdateLocalServer(online);
  takeUpdateState();
}

void GeneralSettingDialog::showOfflineVersion() {
  makeUpdateCheck();
  updateCheck->showOfflineVersion();
  takeUpdateState();
}

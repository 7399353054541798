# The updater's window in process against the fake object store; screenshots need a display.
pelmar_add_test(updater_window LABEL updater QT XVFB SHOTS SOURCES UpdaterWindowTest.cpp
  LIBS pelmar_updater pelmar_updater_resources pelmar_update_support)

# The version-service client against the local fake HTTP server.
pelmar_add_test(version_service LABEL updater QT SOURCES VersionServiceTest.cpp
  LIBS pelmar_updater pelmar_updater_resources pelmar_update_support)

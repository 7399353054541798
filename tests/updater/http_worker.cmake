pelmar_add_test(http_worker LABEL updater QT SOURCES HttpWorkerTest.cpp LIBS pelmar_updater
  Qt5::Network)

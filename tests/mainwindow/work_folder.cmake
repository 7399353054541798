pelmar_add_test(work_folder_cleanup LABEL mainwindow SOURCES WorkFolderCleanupTest.cpp
  LIBS pelmar_ui)

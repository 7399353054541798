pelmar_add_test(version_files LABEL common SOURCES VersionFilesTest.cpp LIBS pelmar_common)

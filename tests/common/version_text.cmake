pelmar_add_test(version_text LABEL common SOURCES VersionTextTest.cpp LIBS pelmar_common)

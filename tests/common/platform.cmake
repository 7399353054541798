pelmar_add_test(platform LABEL common SOURCES PlatformTest.cpp LIBS pelmar_common)

pelmar_add_test(package_check LABEL common SOURCES PackageCheckTest.cpp
  LIBS pelmar_common pelmar_update_support)

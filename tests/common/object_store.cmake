pelmar_add_test(object_store LABEL common SOURCES ObjectStoreTest.cpp
  LIBS pelmar_common pelmar_update_support TIMEOUT 240)

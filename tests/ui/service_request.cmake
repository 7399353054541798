pelmar_add_test(service_request LABEL ui QT SOURCES ServiceRequestTest.cpp LIBS pelmar_ui)

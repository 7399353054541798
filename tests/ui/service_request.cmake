pelmar_add_test(service_request LABEL ui QT SOURCES ServiceRequestTest.cpp LIBS pelmar_ui)
pelmar_add_test(service_picture LABEL ui QT SOURCES ServicePictureTest.cpp LIBS pelmar_ui_service)
pelmar_add_test(reply_numbers LABEL ui SOURCES ReplyNumbersTest.cpp LIBS pelmar_ui_service)

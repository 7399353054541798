pelmar_add_test(online_test LABEL ui SOURCES OnlineTestTest.cpp LIBS pelmar_ui)

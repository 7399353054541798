pelmar_add_test(message_board_rules LABEL ui SOURCES MessageBoardRulesTest.cpp LIBS pelmar_ui)

pelmar_add_test(phone_transfer LABEL ui SOURCES PhoneTransferTest.cpp LIBS pelmar_ui ZXing::ZXing)

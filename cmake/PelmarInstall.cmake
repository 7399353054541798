# The installation tree that Update_Pelmar manages, laid out by `cmake --install`:
#
#   <prefix>/Update<version>/            the updater folder, also the programs' working folder
#       Update_Pelmar, UpdateConfig.ini, versioninfo.ini, markdown/ (help pages, when present)
#       <version>/PelMar                 the version installed together with the updater
#
# The translations and pictures are compiled into the programs. No storage.ini is installed:
# without an account both programs stay with the installed version.

set(PELMAR_UPDATER_FOLDER "Update${PELMAR_VERSION}")
set(PELMAR_VERSION_FOLDER "${PELMAR_UPDATER_FOLDER}/${PELMAR_VERSION}")
# run.sh and the install check read the folder names from here.
file(WRITE ${CMAKE_BINARY_DIR}/pelmar-install-layout.txt
  "version=${PELMAR_VERSION}\nupdater_folder=${PELMAR_UPDATER_FOLDER}\nversion_folder=${PELMAR_VERSION_FOLDER}\n")

install(TARGETS PelMar RUNTIME DESTINATION ${PELMAR_VERSION_FOLDER})
install(TARGETS Update_Pelmar RUNTIME DESTINATION ${PELMAR_UPDATER_FOLDER})

configure_file(${CMAKE_CURRENT_LIST_DIR}/install/UpdateConfig.ini.in
  ${CMAKE_BINARY_DIR}/install/UpdateConfig.ini @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/UpdateConfig.ini DESTINATION ${PELMAR_UPDATER_FOLDER})

# The help pages of the feature cards, when the source tree carries them.
if(EXISTS ${PROJECT_SOURCE_DIR}/markdown)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/markdown/ DESTINATION ${PELMAR_UPDATER_FOLDER}/markdown)
endif()

# The version record names the program by its absolute path, so it is written at install time,
# for the prefix the installation is made into; an installation starts with a fresh record.
install(CODE "
  set(updater \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${PELMAR_UPDATER_FOLDER}\")
  set(program \"\${CMAKE_INSTALL_PREFIX}/${PELMAR_VERSION_FOLDER}/PelMar\")
  message(STATUS \"Installing: \${updater}/versioninfo.ini\")
  file(WRITE \"\${updater}/versioninfo.ini\"
    \"[PelMar]\\ncurrent_version=${PELMAR_VERSION}\\nlast_failed_version=${PELMAR_VERSION}\\nexe_path=\${program}\\n\")
")

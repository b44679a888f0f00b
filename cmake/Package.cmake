# The Debian package of an installation (cpack in the build folder, as
# scripts/package does): the programs, the core library, the desktop's files,
# the default configuration and the service's user unit. Its library
# dependencies are what dpkg-shlibdeps finds the programs need; the rest are
# the data and services they use at run time that no library names.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velunor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velunor maintainers <maintainers@velunor.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "push-to-talk dictation assistant")
set(CPACK_PACKAGE_DESCRIPTION
  "While a chosen key is held, Velunor listens to the microphone, has the speech\n"
  "recognised by a dictation service (the embedded one runs on this computer) and\n"
  "writes the words into the text field in use, in whichever application it is.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
# Where the configured files (the unit's program) say the programs are.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The service recognises English with PocketSphinx's model, and with the
# speech model on OpenBLAS: the reference BLAS, all that the C interface's
# package itself brings, is many times slower. The application reads other
# applications' fields
# over the accessibility bus and draws its tray icons through the SVG
# loader of the image library. The planner spells a vet's and a medical
# writer's terms by the medical word list, told apart from SCOWL's English.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "pocketsphinx-en-us, libopenblas0-pthread, at-spi2-core, librsvg2-common, hunspell-en-med, scowl")
# The start and stop sounds, and a Secret Service for the keychain.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop, gnome-keyring")
# The scripts that enable the service's user unit for every user, and
# disable and forget it on removal. Given as the package's own, they are also
# what keeps CPack from adding ldconfig calls: the core library lives in a
# folder of its own that the loader's cache never reads.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
  ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The documents a Debian user looks for: the copyright, the changelog and the
# programs' manual pages, which are their --help made into pages by
# help2man. Only an installation uses them, so the installation makes them.
set(package_documents ${CMAKE_BINARY_DIR}/package-documents)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${package_documents}/changelog @ONLY)
add_custom_command(OUTPUT ${package_documents}/changelog.gz
  COMMAND gzip -9 -n -k -f ${package_documents}/changelog
  DEPENDS ${package_documents}/changelog
  VERBATIM)
set(manual_pages)
foreach(program IN ITEMS velunor velunor-service)
  if(program STREQUAL velunor)
    set(summary "push-to-talk dictation into any application")
  else()
    set(summary "Velunor's dictation service on this computer")
  endif()
  add_custom_command(OUTPUT ${package_documents}/${program}.1.gz
    COMMAND help2man --no-info --no-discard-stderr --section=1 --version-string=${PROJECT_VERSION}
            --name=${summary} --output=${package_documents}/${program}.1 $<TARGET_FILE:${program}>
    COMMAND gzip -9 -n -f ${package_documents}/${program}.1
    DEPENDS ${program}
    COMMENT "Making the manual page of ${program} from its --help"
    VERBATIM)
  list(APPEND manual_pages ${package_documents}/${program}.1.gz)
endforeach()
add_custom_target(velunor_package_documents DEPENDS ${package_documents}/changelog.gz ${manual_pages})
install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target velunor_package_documents
  COMMAND_ERROR_IS_FATAL ANY)")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${package_documents}/changelog.gz DESTINATION share/doc/velunor)
install(FILES ${manual_pages} DESTINATION share/man/man1)

include(CPack)

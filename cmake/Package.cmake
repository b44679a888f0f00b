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
# The service recognises English with PocketSphinx's model; the application
# reads other applications' fields over the accessibility bus and draws its
# tray icons through the SVG loader of the image library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pocketsphinx-en-us, at-spi2-core, librsvg2-common")
# The start and stop sounds, and a Secret Service for the keychain.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop, gnome-keyring")
include(CPack)

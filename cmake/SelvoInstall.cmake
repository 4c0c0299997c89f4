# What `cmake --install` puts on a system, and the Debian package built from
# exactly that (`cpack -G DEB`): the program, its desktop entry and its icons.
# Nothing else in the tree has install rules, so tests, stand-ins and
# benchmarks never reach a package.
include(GNUInstallDirs)

# The identity the configuration record carries (config/src/app_config.cpp);
# tests/install checks that both agree.
set(SELVO_PRODUCT_NAME "Selvo-tarnis")
set(SELVO_APP_ID "selvo.desktop.tarnis")
set(SELVO_PACKAGE_SUMMARY "Selvo desktop standalone — tarnis")
set(SELVO_PACKAGE_MAINTAINER "Selvo <desktop@${SELVO_MAKER_DOMAIN}>" CACHE STRING
    "Maintainer field of the Debian package")

set(SELVO_PROGRAM selvo-tarnis)
# GTK names the window class after the program, first letter upper case. The
# entry's file name is the identifier, so launchers need the class to tie the
# program's windows to the entry.
string(SUBSTRING ${SELVO_PROGRAM} 0 1 selvo_initial)
string(SUBSTRING ${SELVO_PROGRAM} 1 -1 selvo_rest)
string(TOUPPER ${selvo_initial} selvo_initial)
set(SELVO_WM_CLASS "${selvo_initial}${selvo_rest}")

install(TARGETS ${SELVO_PROGRAM} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_file(${CMAKE_SOURCE_DIR}/desktop-icons/app.desktop.in ${CMAKE_BINARY_DIR}/${SELVO_APP_ID}.desktop @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${SELVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Installs one PNG icon into the theme folder of its real pixel size, read
# from its header, so a redrawn or renamed icon cannot land in the wrong one.
function(selvo_install_icon png)
  file(READ ${png} size_hex OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${size_hex} 0 8 width_hex)
  string(SUBSTRING ${size_hex} 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT width EQUAL height)
    message(FATAL_ERROR "${png}: an application icon must be square, not ${width}x${height}")
  endif()
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${width}x${height}/apps
          RENAME ${SELVO_PROGRAM}.png)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${png})
endfunction()
file(GLOB selvo_icon_pngs ${CMAKE_SOURCE_DIR}/desktop-icons/*.png)
foreach(png IN LISTS selvo_icon_pngs)
  selvo_install_icon(${png})
endforeach()

# --- Debian package ---------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SELVO_PROGRAM})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Selvo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${SELVO_PACKAGE_SUMMARY})
# Control files want the long description in lines of under 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "The Tarnis panel of the Selvo platform as a desktop application: the panel"
       "page in a WebKitGTK window, with desktop speech, window control, self-update"
       "and the sign-in shared by the platform's desktop applications.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SELVO_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Speech needs spd-say, the shared sign-in a Secret Service provider, and an
# installer of the .deb kind is opened with xdg-open; the shell runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "speech-dispatcher, gnome-keyring, xdg-utils")
include(CPack)

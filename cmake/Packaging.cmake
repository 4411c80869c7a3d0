# Install rules and Debian packages (CPack DEB), one package per component:
#   quorvane           the desktop program, its desktop entry, icons, metainfo
#                      and the system-wide settings file
#   quorvane-services  the answer and version services, their systemd units
#                      and configuration files in /etc/quorvane/
#   quorvane-cli       the command-line client
# tools/package.sh builds them in Release into build/packages/.
include(GNUInstallDirs)

set(quorvane_packaging ${CMAKE_SOURCE_DIR}/packaging)
set(quorvane_generated ${CMAKE_BINARY_DIR}/packaging)
set(quorvane_app_id org.quorvane.Quorvane)
set(quorvane_components)

# Every package carries its copyright and its Debian changelog.
configure_file(${quorvane_packaging}/debian/changelog.in ${quorvane_generated}/changelog @ONLY)
find_program(QUORVANE_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${quorvane_generated}/changelog.gz
    COMMAND ${QUORVANE_GZIP} -9nc ${quorvane_generated}/changelog > ${quorvane_generated}/changelog.gz
    DEPENDS ${quorvane_generated}/changelog VERBATIM)
add_custom_target(quorvane_package_docs ALL DEPENDS ${quorvane_generated}/changelog.gz)
function(quorvane_package_docs component package)
    install(FILES ${quorvane_packaging}/debian/copyright ${quorvane_generated}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endfunction()

# A program that lives in libexec under its own name and is started by a
# plain name on the PATH. The link is relative, so the package can be
# installed under any prefix.
function(quorvane_install_with_launcher target component launcher)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvane
            COMPONENT ${component})
    file(RELATIVE_PATH target_dir /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBEXECDIR}/quorvane)
    get_target_property(file_name ${target} OUTPUT_NAME)
    if(NOT file_name)
        set(file_name ${target})
    endif()
    set(link ${quorvane_generated}/bin/${launcher})
    file(MAKE_DIRECTORY ${quorvane_generated}/bin)
    file(CREATE_LINK ${target_dir}/${file_name} ${link} SYMBOLIC)
    install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
endfunction()

# Manual pages from each program's --help (help2man), for the programs on the PATH.
find_program(QUORVANE_HELP2MAN help2man)
function(quorvane_manual_page target component launcher summary)
    if(NOT QUORVANE_HELP2MAN)
        message(STATUS "help2man not found: no manual page for ${launcher}")
        return()
    endif()
    set(page ${quorvane_generated}/man/${launcher}.1.gz)
    add_custom_command(OUTPUT ${page}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${quorvane_generated}/man
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                ${QUORVANE_HELP2MAN} --no-info --no-discard-stderr --name=${summary}
                --version-string=${PROJECT_VERSION} --output=${quorvane_generated}/man/${launcher}.1
                $<TARGET_FILE:${target}>
        # The page names the program as the user starts it.
        COMMAND sed -i -e "s/$<TARGET_FILE_NAME:${target}>/${launcher}/g"
                ${quorvane_generated}/man/${launcher}.1
        COMMAND ${QUORVANE_GZIP} -9nf ${quorvane_generated}/man/${launcher}.1
        DEPENDS ${target} VERBATIM)
    add_custom_target(quorvane_man_${target} ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

if(QUORVANE_BUILD_GUI)
    list(APPEND quorvane_components desktop)
    quorvane_install_with_launcher(quorvane desktop quorvane)
    # The web engine's library, loaded from the program's own folder.
    install(TARGETS quorvane_browser_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quorvane
            COMPONENT desktop)
    quorvane_manual_page(quorvane desktop quorvane "exam assistant")
    install(FILES ${quorvane_packaging}/desktop/${quorvane_app_id}.desktop
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT desktop)
    configure_file(${quorvane_packaging}/desktop/${quorvane_app_id}.metainfo.xml.in
                   ${quorvane_generated}/${quorvane_app_id}.metainfo.xml @ONLY)
    install(FILES ${quorvane_generated}/${quorvane_app_id}.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo COMPONENT desktop)
    foreach(size 16 24 32 48 64 128 256)
        install(FILES ${CMAKE_SOURCE_DIR}/assets/icons/${size}.png
                DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
                RENAME ${quorvane_app_id}.png COMPONENT desktop)
    endforeach()
    # The system-wide settings, every line a commented default.
    install(FILES ${quorvane_packaging}/desktop/quorvane.conf
            DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/quorvane COMPONENT desktop)
    quorvane_package_docs(desktop quorvane)
endif()

if(QUORVANE_BUILD_COMPANIONS)
    list(APPEND quorvane_components services cli)
    quorvane_install_with_launcher(answer-service services quorvane-answer-service)
    quorvane_install_with_launcher(update-service services quorvane-update-service)
    quorvane_install_with_launcher(admin-service services quorvane-admin-service)
    quorvane_manual_page(answer-service services quorvane-answer-service "answer service")
    quorvane_manual_page(update-service services quorvane-update-service "version service")
    quorvane_manual_page(admin-service services quorvane-admin-service "operator's console")
    install(FILES ${quorvane_packaging}/services/quorvane-answer-service.service
                  ${quorvane_packaging}/services/quorvane-update-service.service
                  ${quorvane_packaging}/services/quorvane-admin-service.service
            DESTINATION /lib/systemd/system COMPONENT services)
    install(FILES ${quorvane_packaging}/services/answer-service.conf
                  ${quorvane_packaging}/services/update-service.conf
                  ${quorvane_packaging}/services/admin-service.conf
            DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/quorvane COMPONENT services)
    install(FILES ${quorvane_packaging}/services/README.services
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane-services COMPONENT services)
    install(FILES ${quorvane_packaging}/services/haproxy-answer-service.cfg
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvane-services/examples
            RENAME haproxy.cfg COMPONENT services)
    quorvane_package_docs(services quorvane-services)

    install(TARGETS quorvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
    quorvane_manual_page(quorvane-cli cli quorvane-cli "exam assistant command-line client")
    quorvane_package_docs(cli quorvane-cli)
endif()

# ---------------------------------------------------------------- CPack DEB
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_COMPONENTS_ALL ${quorvane_components})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quorvane developers <packages@quorvane.org>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME quorvane)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION education)
# CPack's own library scan reads file names through `file`, which escapes the
# program's Chinese name, and then cannot find the file: the scan is run on
# the built program at packaging time instead (cmake/DebianDesktopDepends.cmake).
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SHLIBDEPS OFF)
# Found by no library scan: the CJK font the pages and the program's own
# texts are drawn in.
set(QUORVANE_DESKTOP_EXTRA_DEPENDS "fonts-noto-cjk")
if(QUORVANE_BUILD_GUI)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/DebianDesktopDepends.cmake.in
                   ${quorvane_generated}/DebianDesktopDepends.cmake.genex @ONLY)
    file(GENERATE OUTPUT ${quorvane_generated}/DebianDesktopDepends.cmake
         INPUT ${quorvane_generated}/DebianDesktopDepends.cmake.genex)
    set(CPACK_PROJECT_CONFIG_FILE ${quorvane_generated}/DebianDesktopDepends.cmake)
endif()
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "exam assistant for online rules exams
Sellers of an online marketplace take its rules exams in a browser. This
program opens the exam in its own browser window, reads the numbered
questions off the page, asks an answer service and lets the user step
through each question with every answer the bank holds. The user answers
by hand: the program never fills in or submits anything.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_CONTROL_EXTRA ${quorvane_generated}/desktop/conffiles)
file(WRITE ${quorvane_generated}/desktop/conffiles
     "${CMAKE_INSTALL_FULL_SYSCONFDIR}/xdg/quorvane/quorvane.conf\n")

set(CPACK_DEBIAN_SERVICES_PACKAGE_NAME quorvane-services)
set(CPACK_DEBIAN_SERVICES_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVICES_PACKAGE_DEPENDS "adduser")
# The console's overview draws its chart with it; without it, a table only.
set(CPACK_DEBIAN_SERVICES_PACKAGE_RECOMMENDS "libjs-chart.js")
set(CPACK_COMPONENT_SERVICES_DESCRIPTION "answer and version services for the Quorvane exam assistant
The answer service answers the exam assistant's questions from a SQLite
or PostgreSQL question bank over its enciphered TCP protocol; the version
service tells the program the newest version; the operator's console is a
web page over the bank, its unanswered questions and its use. Each comes
with a systemd unit and a configuration file in /etc/quorvane/.")
file(WRITE ${quorvane_generated}/services/conffiles
     "${CMAKE_INSTALL_FULL_SYSCONFDIR}/quorvane/answer-service.conf\n"
     "${CMAKE_INSTALL_FULL_SYSCONFDIR}/quorvane/update-service.conf\n"
     "${CMAKE_INSTALL_FULL_SYSCONFDIR}/quorvane/admin-service.conf\n")
set(CPACK_DEBIAN_SERVICES_PACKAGE_CONTROL_EXTRA
    ${quorvane_generated}/services/conffiles
    ${quorvane_packaging}/debian/quorvane-services/postinst
    ${quorvane_packaging}/debian/quorvane-services/prerm
    ${quorvane_packaging}/debian/quorvane-services/postrm)
set(CPACK_DEBIAN_SERVICES_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME quorvane-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_CLI_DESCRIPTION "command-line client of the Quorvane exam assistant
Reads the questions off a saved exam page, asks an answer service for them
and prints the answers; also enciphers and deciphers the protocol's
payloads, for testing a service.")

include(CPack)

# Installation: the page library with the platform libraries it links, the headers a host
# needs, the reference client with its resources, and the exported CMake package.
#
# Layout under the prefix:
#   lib/                        the shared libraries (found by the host's linker and loader)
#   lib/zn-emap/                the client with skin/, emap/ and translations/ beside it
#   bin/emap-client             a relative symbolic link to lib/zn-emap/emap-client
#   include/zn-emap/            the public headers
#   lib/cmake/ZnElectronicMapPage/  the package (find_package(ZnElectronicMapPage CONFIG))
# The client and the page look for their resources in QCoreApplication::applicationDirPath(),
# which Linux reports with symbolic links resolved: started through bin/, the client still
# sees lib/zn-emap/. Keeping the resources out of bin/ leaves bin/ holding programs only.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZN_INSTALL_APPDIR ${CMAKE_INSTALL_LIBDIR}/zn-emap)
set(ZN_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/zn-emap)
set(ZN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZnElectronicMapPage)

# Target -> name of its imported target in the Zn:: namespace.
set(zn_exported_libraries
    "CommonData:CommonData"
    "ZnLogic:Logic"
    "ZnCommonUI:CommonUI"
    "ZnPlayView:PlayView"
    "ZnLiveState:LiveState"
    "ZnMqtt:Mqtt"
    "ZnElectronicMapPage:ElectronicMapPage")

set(zn_install_targets)
foreach(pair ${zn_exported_libraries})
    string(REPLACE ":" ";" parts ${pair})
    list(GET parts 0 target)
    list(GET parts 1 export_name)
    if(NOT TARGET ${target})
        continue()
    endif()
    # The folders add their source directories as include paths; those only exist in the
    # source tree, an installed package has the one header folder instead.
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    set(build_dirs)
    foreach(dir ${dirs})
        if(dir MATCHES "^\\$<")
            list(APPEND build_dirs "${dir}")
        else()
            list(APPEND build_dirs "$<BUILD_INTERFACE:${dir}>")
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${build_dirs}"
        EXPORT_NAME ${export_name})
    target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${ZN_INSTALL_INCLUDEDIR}>)
    list(APPEND zn_install_targets ${target})
endforeach()

install(TARGETS ${zn_install_targets}
    EXPORT ZnElectronicMapPageTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# What a host includes to create and drive the page: the page and its export macro, the
# page base and element interface it derives from, their records, the tile scheme a host
# registers before its QApplication exists, the tile source it checks at start-up, the parameters (database, skin location), and
# the tree and skin a host opens and styles with before it creates the page.
install(FILES
    ${PROJECT_SOURCE_DIR}/page/znelectronicmappage.h
    ${PROJECT_SOURCE_DIR}/page/znelectronicmappage_global.h
    ${PROJECT_SOURCE_DIR}/mapview/gistilescheme.h
    ${PROJECT_SOURCE_DIR}/mapview/gistilesource.h
    ${PROJECT_SOURCE_DIR}/platform/commonui/znpage.h
    ${PROJECT_SOURCE_DIR}/platform/commonui/zncommonui_global.h
    ${PROJECT_SOURCE_DIR}/platform/commondata/iclientuielement.h
    ${PROJECT_SOURCE_DIR}/platform/commondata/commondata_global.h
    ${PROJECT_SOURCE_DIR}/platform/commondata/zntypes.h
    ${PROJECT_SOURCE_DIR}/platform/znlogic/paramsmgr.h
    ${PROJECT_SOURCE_DIR}/platform/znlogic/emaptree.h
    ${PROJECT_SOURCE_DIR}/platform/znlogic/emaptreenode.h
    ${PROJECT_SOURCE_DIR}/platform/znlogic/skinmgr.h
    ${PROJECT_SOURCE_DIR}/platform/znlogic/znlogic_global.h
    ${PROJECT_SOURCE_DIR}/platform/livestate/channellivestate.h
    ${PROJECT_SOURCE_DIR}/platform/livestate/livestatetypes.h
    ${PROJECT_SOURCE_DIR}/platform/livestate/livestate_global.h
    ${PROJECT_SOURCE_DIR}/platform/mqtt/mqttlivesource.h
    ${PROJECT_SOURCE_DIR}/platform/mqtt/mqttconfig.h
    ${PROJECT_SOURCE_DIR}/platform/mqtt/mqtttopics.h
    ${PROJECT_SOURCE_DIR}/platform/mqtt/mqttinbox.h
    ${PROJECT_SOURCE_DIR}/platform/mqtt/mqttevent.h
    ${PROJECT_SOURCE_DIR}/platform/mqtt/mqtt_global.h
    DESTINATION ${ZN_INSTALL_INCLUDEDIR})

# The client runs from its own folder, next to the resources it and the page look up there.
file(RELATIVE_PATH zn_app_to_lib /${ZN_INSTALL_APPDIR} /${CMAKE_INSTALL_LIBDIR})
string(REGEX REPLACE "/$" "" zn_app_to_lib "${zn_app_to_lib}")
set_target_properties(emap-client PROPERTIES INSTALL_RPATH "$ORIGIN/${zn_app_to_lib}")
install(TARGETS emap-client RUNTIME DESTINATION ${ZN_INSTALL_APPDIR})
install(DIRECTORY ${ZN_RUNTIME_DIR}/skin ${ZN_RUNTIME_DIR}/emap DESTINATION ${ZN_INSTALL_APPDIR})
# Translations are optional: install whichever compiled catalogues the build made.
install(DIRECTORY ${ZN_RUNTIME_DIR}/translations DESTINATION ${ZN_INSTALL_APPDIR} OPTIONAL
    FILES_MATCHING PATTERN "*.qm")

file(RELATIVE_PATH zn_bin_to_app /${CMAKE_INSTALL_BINDIR} /${ZN_INSTALL_APPDIR}/emap-client)
install(CODE "
    set(zn_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${zn_bin}\")
    message(STATUS \"Installing: \${zn_bin}/emap-client -> ${zn_bin_to_app}\")
    file(CREATE_LINK \"${zn_bin_to_app}\" \"\${zn_bin}/emap-client\" SYMBOLIC)
")

install(EXPORT ZnElectronicMapPageTargets
    NAMESPACE Zn::
    DESTINATION ${ZN_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZnElectronicMapPageConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ZnElectronicMapPageConfig.cmake
    INSTALL_DESTINATION ${ZN_INSTALL_CMAKEDIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ZnElectronicMapPageConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMinorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/ZnElectronicMapPageConfig.cmake
    ${PROJECT_BINARY_DIR}/ZnElectronicMapPageConfigVersion.cmake
    DESTINATION ${ZN_INSTALL_CMAKEDIR})

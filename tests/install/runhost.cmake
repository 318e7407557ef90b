# Run by ctest: installs the build, checks the layout the installed client needs, then
# configures, builds and runs the host program against the installed package only.

function(run_checked what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

run_checked("cmake --install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file
        ${APPDIR}/emap-client
        ${APPDIR}/skin/default/style.qss
        ${APPDIR}/skin/4k/style.qss
        ${APPDIR}/skin/default/images/MainFrame/emap.png
        ${APPDIR}/emap/BMap_Index.html
        ${APPDIR}/emap/lib/leaflet.js
        ${LIBDIR}/libZnElectronicMapPage.so
        ${LIBDIR}/cmake/ZnElectronicMapPage/ZnElectronicMapPageConfigVersion.cmake)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
if(NOT IS_SYMLINK ${prefix}/${BINDIR}/emap-client)
    message(FATAL_ERROR "${BINDIR}/emap-client is not a link to the client")
endif()

# Started through bin/, the client must still load the page library and its resources.
run_checked("emap-client --version" ${prefix}/${BINDIR}/emap-client --version)
if(NOT run_output MATCHES "${VERSION}")
    message(FATAL_ERROR "emap-client --version printed:\n${run_output}")
endif()

set(host_build ${WORK_DIR}/host)
run_checked("configuring the host"
    ${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${host_build} -G ${GENERATOR}
        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix} -DQt6_DIR=${Qt6_DIR}
        -DZN_VERSION=${VERSION})
run_checked("building the host" ${CMAKE_COMMAND} --build ${host_build})

# The host keeps to its own database and settings file, and finds the installed skin.
set(ENV{EMAP_DATABASE} ${WORK_DIR}/emap.sqlite)
set(ENV{EMAP_SETTINGS} ${WORK_DIR}/host.ini)
run_checked("running the host" ${host_build}/pagehost ${prefix}/${APPDIR}/skin)
message(STATUS "host:\n${run_output}")
foreach(line "container: mapViewcContainer" "visible: 1" "icon: loaded")
    string(FIND "${run_output}" "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the host did not print \"${line}\"")
    endif()
endforeach()

# The Debian package of everything installed (`cpack -G DEB` in the build folder).
set(CPACK_PACKAGE_NAME "zn-electronic-map")
set(CPACK_PACKAGE_VENDOR "Zn")
set(CPACK_PACKAGE_CONTACT "Zn client developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Electronic-map page of the Zn video-management client, its libraries and reference client")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time rather than linked, so dpkg-shlibdeps cannot see them: the GStreamer
# elements the live preview plays through. (The web engine's helper process comes with the
# web engine's own dependency information.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-libav, gstreamer1.0-plugins-bad")

include(CPack)

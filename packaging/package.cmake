# "cpack -G DEB" in the build folder makes a Debian package of the programs
# with what they need at run time: the shared libraries (read from the
# binaries by dpkg-shlibdeps) and the pieces no binary names.
set(CPACK_PACKAGE_NAME pelorin-gif)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "PelorinGIF")
set(CPACK_PACKAGE_CONTACT "PelorinGIF developers <pelorin-gif@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Make animated GIFs and MP4 videos from pictures, videos and screen recordings")
set(CPACK_PACKAGE_DESCRIPTION "PelorinGIF builds an animated GIF or an H.264 MP4 from an ordered list of
frames: pictures, the frames of a video or a GIF, or its own screen
recording, with a display time for each frame, captions, a logo and
cross-fades. It comes with the window program pelorin-gif and the
command-line tool pelorin-gif-cli.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Qt platform plugins (X11 and Wayland), Qt's own translations, fonts
# that hold Chinese text and the browser opener are loaded or started by
# name, so no binary names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, qt6-wayland, qt6-translations-l10n, fonts-wqy-zenhei | fonts-noto-cjk | fonts-wqy-microhei | fonts-arphic-uming, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-desktop-portal, pipewire")
include(CPack)

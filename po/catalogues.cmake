# Builds po/<lang>.po into <build>/locale/<lang>/LC_MESSAGES/pelorin-gif.mo
# (checked by msgfmt) and installs each to share/locale.
find_program(MSGFMT msgfmt REQUIRED)
set(PELORIN_LOCALE_BUILD_DIR ${CMAKE_BINARY_DIR}/locale)
file(GLOB PELORIN_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(PELORIN_MO_FILES)
foreach(po ${PELORIN_PO_FILES})
  get_filename_component(lang ${po} NAME_WE)
  set(folder ${PELORIN_LOCALE_BUILD_DIR}/${lang}/LC_MESSAGES)
  set(mo ${folder}/pelorin-gif.mo)
  add_custom_command(OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${MSGFMT} --check -o ${mo} ${po}
    DEPENDS ${po} VERBATIM)
  list(APPEND PELORIN_MO_FILES ${mo})
  include(GNUInstallDirs)
  install(FILES ${mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
endforeach()
add_custom_target(catalogues ALL DEPENDS ${PELORIN_MO_FILES})

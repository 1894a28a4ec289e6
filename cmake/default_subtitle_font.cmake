# The font that bitmap subtitles are drawn with when the host names none (QVA_QID_SET_QSC_FONTFILE): DejaVu Sans,
# where the system's fontconfig or the usual font folders have it (Debian's fonts-dejavu-core installs it).
find_program(QVAMUX_FC_MATCH fc-match)
mark_as_advanced(QVAMUX_FC_MATCH)
set(dejavu_hints "")
if(QVAMUX_FC_MATCH)
  # fc-match answers with a substitute when the family is missing, so only its folder is taken as a hint.
  execute_process(COMMAND ${QVAMUX_FC_MATCH} -f "%{file}" "DejaVu Sans:style=Book" OUTPUT_VARIABLE matched
                  ERROR_QUIET)
  cmake_path(GET matched PARENT_PATH dejavu_hints)
endif()
find_file(QVAMUX_DEFAULT_SUBTITLE_FONT DejaVuSans.ttf
          HINTS ${dejavu_hints}
          PATHS /usr/share/fonts /usr/local/share/fonts
          PATH_SUFFIXES truetype/dejavu dejavu TTF truetype
          NO_DEFAULT_PATH
          DOC "Font file of bitmap subtitles when the host names none")
if(QVAMUX_DEFAULT_SUBTITLE_FONT)
  target_compile_definitions(qva_subtitles PRIVATE "QVAMUX_DEFAULT_SUBTITLE_FONT=u\"${QVAMUX_DEFAULT_SUBTITLE_FONT}\"")
else()
  message(WARNING "DejaVuSans.ttf was not found: bitmap subtitles need a font named by the host "
                  "(set QVAMUX_DEFAULT_SUBTITLE_FONT to a font file to change that)")
endif()

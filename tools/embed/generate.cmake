# cmake -DDIST=<folder> -DOUT=<file.cpp> -DPE=<bool> -P generate.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "no page files in ${DIST}")
endif()
if(PE)
  set(section ".section .rdata,\\\"dr\\\"")
else()
  set(section ".section .rodata")
endif()

set(asm "")
set(decls "")
set(table "")
set(i 0)
foreach(f IN LISTS files)
  set(sym "klmr_page_file_${i}")
  string(APPEND asm "    \".globl ${sym}\\n.balign 16\\n${sym}:\\n.incbin \\\"${DIST}/${f}\\\"\\n.globl ${sym}_end\\n${sym}_end:\\n.byte 0\\n\"\n")
  string(APPEND decls "extern \"C\" const char ${sym}[];\nextern \"C\" const char ${sym}_end[];\n")
  string(APPEND table "    {\"${f}\", std::string_view(${sym}, static_cast<std::size_t>(${sym}_end - ${sym}))},\n")
  math(EXPR i "${i} + 1")
endforeach()

file(WRITE ${OUT}.new "// Generated from the built page; do not edit.
#include <cstddef>
#include <string_view>

#include \"app/page_files.h\"

__asm__(\"${section}\\n\"
${asm}    \".text\\n\");

${decls}
namespace klmr::app {

std::span<const PageFile> pageFiles() {
  static const PageFile files[] = {
${table}  };
  return files;
}

}  // namespace klmr::app
")
file(RENAME ${OUT}.new ${OUT})

# cmake -DDIST=<folder> -DOUT=<file.cpp> -DPE=<bool> -P generate.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
# NAME.gz is the gzip form of NAME (tools/embed/compress.mjs), served in its place to clients that take it.
set(zipped ${files})
list(FILTER zipped INCLUDE REGEX "\\.gz$")
list(FILTER files EXCLUDE REGEX "\\.gz$")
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
function(embed_file f sym)
  string(APPEND asm "    \".globl ${sym}\\n.balign 16\\n${sym}:\\n.incbin \\\"${DIST}/${f}\\\"\\n.globl ${sym}_end\\n${sym}_end:\\n.byte 0\\n\"\n")
  string(APPEND decls "extern \"C\" const char ${sym}[];\nextern \"C\" const char ${sym}_end[];\n")
  set(asm "${asm}" PARENT_SCOPE)
  set(decls "${decls}" PARENT_SCOPE)
endfunction()
set(view "std::string_view(SYM, static_cast<std::size_t>(SYM_end - SYM))")
foreach(f IN LISTS files)
  set(sym "klmr_page_file_${i}")
  embed_file("${f}" ${sym})
  string(REPLACE SYM ${sym} data "${view}")
  set(gzip "{}")
  if("${f}.gz" IN_LIST zipped)
    embed_file("${f}.gz" ${sym}_gz)
    string(REPLACE SYM ${sym}_gz gzip "${view}")
  endif()
  string(APPEND table "    {\"${f}\", ${data}, ${gzip}},\n")
  math(EXPR i "${i} + 1")
endforeach()

file(WRITE ${OUT}.new "// Generated from the built page; do not edit.
#include <cstddef>
#include <string_view>

#include \"http/page_files.h\"

__asm__(\"${section}\\n\"
${asm}    \".text\\n\");

${decls}
namespace klmr::http {

std::span<const PageFile> pageFiles() {
  static const PageFile files[] = {
${table}  };
  return files;
}

}  // namespace klmr::http
")
file(RENAME ${OUT}.new ${OUT})

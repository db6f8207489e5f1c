# Renames C++ namespaces that protoc spelled as keywords: `namespace private {` becomes
# `namespace private_ {` and `::private::` becomes `::private_::`. Run with -P, passing
# KEYWORDS (the keyword components to rename) and FILES (generated files to rewrite), each a
# list joined by "|".
string(REPLACE "|" ";" KEYWORDS "${KEYWORDS}")
string(REPLACE "|" ";" FILES "${FILES}")
foreach(file IN LISTS FILES)
  file(READ "${file}" content)
  set(original "${content}")
  foreach(keyword IN LISTS KEYWORDS)
    string(REPLACE "namespace ${keyword} {" "namespace ${keyword}_ {" content "${content}")
    string(REPLACE "}  // namespace ${keyword}\n" "}  // namespace ${keyword}_\n" content "${content}")
    string(REPLACE "::${keyword}::" "::${keyword}_::" content "${content}")
    string(REPLACE " ${keyword}::" " ${keyword}_::" content "${content}")
  endforeach()
  if(NOT content STREQUAL original)
    file(WRITE "${file}" "${content}")
  endif()
endforeach()

# Generates C++ and gRPC C++ code for a set of .proto files and builds it into a library.
#
#   direri_proto_library(<name> ROOT <dir> FILES <relative paths...> [DEPS <proto libraries...>])
#
# Each file is generated on its own, so a change to one file regenerates only that file and the
# files that import it; the generated files are compiled in batches (a unity build). Imports are
# resolved against every ROOT handed to this function.
#
# C++ has no way to spell a namespace named after a keyword, and protoc 3.21 does not escape
# package components: `package auth.private.v1;` would produce `namespace private`. Such
# components are renamed in the generated code by appending an underscore (`auth::private_::v1`),
# the spelling newer protoc releases use. The wire names (`auth.private.v1.X`) do not change.

set(DIRERI_CXX_KEYWORDS
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
    char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
    co_return co_yield decltype default delete do double dynamic_cast else enum explicit export
    extern false float for friend goto if inline int long mutable namespace new noexcept not
    not_eq nullptr operator or or_eq private protected public register reinterpret_cast requires
    return short signed sizeof static static_assert static_cast struct switch template this
    thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
    wchar_t while xor xor_eq)

set_property(GLOBAL PROPERTY DIRERI_PROTO_ROOTS "")
set(_DIRERI_ESCAPE_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/EscapeKeywordNamespaces.cmake")
set(_DIRERI_STATICS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/NameFileStatics.cmake")

# Records the package components of `files` that are C++ keywords. Every library declared
# afterwards renames them in its generated code, so call it with all files of a tree before
# declaring the tree's libraries.
function(direri_proto_register_keywords)
  get_property(all_keywords GLOBAL PROPERTY DIRERI_PROTO_KEYWORDS)
  foreach(file IN LISTS ARGN)
    get_filename_component(dir "${file}" DIRECTORY)
    string(REPLACE "/" ";" components "${dir}")
    foreach(component IN LISTS components)
      if(component IN_LIST DIRERI_CXX_KEYWORDS)
        list(APPEND all_keywords "${component}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES all_keywords)
  set_property(GLOBAL PROPERTY DIRERI_PROTO_KEYWORDS "${all_keywords}")
endfunction()

function(direri_proto_library name)
  cmake_parse_arguments(ARG "" "ROOT" "FILES;DEPS" ${ARGN})
  get_property(roots GLOBAL PROPERTY DIRERI_PROTO_ROOTS)
  list(APPEND roots "${ARG_ROOT}")
  list(REMOVE_DUPLICATES roots)
  set_property(GLOBAL PROPERTY DIRERI_PROTO_ROOTS "${roots}")

  set(include_flags)
  foreach(root IN LISTS roots)
    list(APPEND include_flags "-I${root}")
  endforeach()
  list(APPEND include_flags "-I${Protobuf_INCLUDE_DIR}")

  set(out_dir "${DIRERI_GENERATED_DIR}")
  set(sources)
  direri_proto_register_keywords(${ARG_FILES})
  get_property(all_keywords GLOBAL PROPERTY DIRERI_PROTO_KEYWORDS)

  foreach(file IN LISTS ARG_FILES)
    set(proto "${ARG_ROOT}/${file}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${proto}")
    string(REGEX REPLACE "\\.proto$" "" stem "${file}")
    set(outputs
        "${out_dir}/${stem}.pb.cc" "${out_dir}/${stem}.pb.h"
        "${out_dir}/${stem}.grpc.pb.cc" "${out_dir}/${stem}.grpc.pb.h")

    # Direct imports of this file that live in one of our roots.
    set(depends "${proto}")
    file(STRINGS "${proto}" import_lines REGEX "^import ")
    foreach(line IN LISTS import_lines)
      string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
      set(imported "${CMAKE_MATCH_1}")
      foreach(root IN LISTS roots)
        if(EXISTS "${root}/${imported}")
          list(APPEND depends "${root}/${imported}")
        endif()
      endforeach()
    endforeach()

    # Lists travel to the script joined by "|": a ";" would split the command's arguments.
    set(escape_command)
    if(all_keywords)
      string(JOIN "|" keyword_arg ${all_keywords})
      string(JOIN "|" files_arg ${outputs})
      set(escape_command
          COMMAND ${CMAKE_COMMAND} "-DKEYWORDS=${keyword_arg}" "-DFILES=${files_arg}"
                  -P "${_DIRERI_ESCAPE_SCRIPT}")
    endif()

    string(MAKE_C_IDENTIFIER "${stem}" file_id)
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
      COMMAND protobuf::protoc ${include_flags}
              "--cpp_out=${out_dir}" "--grpc_out=${out_dir}"
              "--plugin=protoc-gen-grpc=$<TARGET_FILE:gRPC::grpc_cpp_plugin>"
              "${proto}"
      ${escape_command}
      COMMAND ${CMAKE_COMMAND} "-DFILE=${out_dir}/${stem}.pb.cc" "-DID=${file_id}"
              -P "${_DIRERI_STATICS_SCRIPT}"
      DEPENDS ${depends} protobuf::protoc gRPC::grpc_cpp_plugin "${_DIRERI_ESCAPE_SCRIPT}"
              "${_DIRERI_STATICS_SCRIPT}"
      COMMENT "Generating C++ for ${file}"
      VERBATIM)
    list(APPEND sources "${out_dir}/${stem}.pb.cc" "${out_dir}/${stem}.grpc.pb.cc")
  endforeach()

  add_library(${name} STATIC ${sources})
  target_include_directories(${name} SYSTEM PUBLIC "${out_dir}")
  # Generated headers of a library include those of the files it imports.
  if(ARG_DEPS)
    add_dependencies(${name} ${ARG_DEPS})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} protobuf::libprotobuf gRPC::grpc++)
  # Generated code is not ours to keep warning-free, and carries no debug information: it is
  # large, nobody steps through it, and it builds markedly faster without.
  target_compile_options(${name} PRIVATE -w -g0)
  # Generated files share most of their (heavy) includes: compiled in batches, each batch parses
  # them once.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  if(DIRERI_SANITIZE)
    # Not optimised, and without UndefinedBehaviorSanitizer: both would double the generated
    # code's build time and check protoc's output rather than ours. AddressSanitizer and the
    # fuzzers' coverage stay.
    target_compile_options(${name} PRIVATE -O0 -fno-sanitize=undefined)
  endif()
  set_property(TARGET ${name} PROPERTY DIRERI_PROTO_FILES "${ARG_FILES}")
  set_property(TARGET ${name} PROPERTY DIRERI_PROTO_ROOT "${ARG_ROOT}")
endfunction()

# Gives the file-level tables protoc names alike in every .pb.cc (`schemas`,
# `file_default_instances`) a name of their file's own, so that several generated files can be
# compiled as one unit. Run with -P, passing FILE (the .pb.cc to rewrite) and ID (a C identifier
# of the file).
file(READ "${FILE}" content)
set(original "${content}")
string(REPLACE "MigrationSchema schemas[]" "MigrationSchema schemas_${ID}[]" content "${content}")
string(REPLACE "Message* const file_default_instances[]"
               "Message* const file_default_instances_${ID}[]" content "${content}")
string(REPLACE "\n    schemas, file_default_instances, "
               "\n    schemas_${ID}, file_default_instances_${ID}, " content "${content}")
if(NOT content STREQUAL original)
  file(WRITE "${FILE}" "${content}")
endif()

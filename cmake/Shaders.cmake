# pellix_shaders(<target> NAMESPACE <ns> SHADERS <file.vert|frag|comp>... [INCLUDES <dir>...])
# The GPU interface's own include, rhi.glsl (src/rhi/shaders), is always on the include path;
# every shader depends on it and on the *.glsl files of the INCLUDES directories.
# Compiles GLSL to SPIR-V with glslangValidator, checks it with spirv-val and embeds every shader
# in the static library <target> as `const uint32_t <ns>::<name>[]` with `<name>_size` (bytes),
# declared in the generated header <target>.h (name: the file name with '.' and '-' as '_').
find_program(GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_program(SPIRV_VAL spirv-val REQUIRED)

function(pellix_shaders target)
  cmake_parse_arguments(S "" "NAMESPACE" "SHADERS;INCLUDES" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(MAKE_DIRECTORY ${out_dir})
  set(include_args -I${PROJECT_SOURCE_DIR}/src/rhi/shaders)
  set(include_files ${PROJECT_SOURCE_DIR}/src/rhi/shaders/rhi.glsl)
  foreach(dir ${S_INCLUDES})
    list(APPEND include_args -I${dir})
    file(GLOB dir_files CONFIGURE_DEPENDS ${dir}/*.glsl)
    list(APPEND include_files ${dir_files})
  endforeach()
  set(sources "")
  set(decls "")
  foreach(src ${S_SHADERS})
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(fname ${src} NAME)
    string(MAKE_C_IDENTIFIER ${fname} ident)
    set(spv ${out_dir}/${fname}.spv)
    set(cpp ${out_dir}/${fname}.cpp)
    add_custom_command(
      OUTPUT ${spv}
      COMMAND ${GLSLANG_VALIDATOR} -V --target-env vulkan1.3 ${include_args} -o ${spv} ${abs}
      COMMAND ${SPIRV_VAL} --target-env vulkan1.3 ${spv}
      DEPENDS ${abs} ${include_files}
      COMMENT "SPIR-V ${fname}"
      VERBATIM)
    add_custom_command(
      OUTPUT ${cpp}
      COMMAND ${CMAKE_COMMAND} -DSPV=${spv} -DOUT=${cpp} -DNS=${S_NAMESPACE} -DNAME=${ident}
              -P ${PELLIX_SHADERS_EMBED}
      DEPENDS ${spv} ${PELLIX_SHADERS_EMBED}
      VERBATIM)
    list(APPEND sources ${cpp})
    string(APPEND decls "extern const uint32_t ${ident}[];\nextern const uint64_t ${ident}_size;\n")
  endforeach()
  file(WRITE ${out_dir}/${target}.h.in
       "// Generated: SPIR-V shaders of ${target}.\n#pragma once\n#include <cstdint>\nnamespace ${S_NAMESPACE} {\n${decls}}\n")
  configure_file(${out_dir}/${target}.h.in ${out_dir}/${target}.h COPYONLY)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()

set(PELLIX_SHADERS_EMBED ${CMAKE_CURRENT_LIST_DIR}/ShaderEmbed.cmake CACHE INTERNAL "")

# What makes a stage plug-in, in this tree and in a user's project built
# against an install: <name>.so without a prefix in `folder`, exporting only
# BeginStage (the version script `map`), with nothing left undefined.
function(ductora_plugin_properties target folder map)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${target}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${folder})
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,--version-script=${map})
endfunction()

# Each folder of src/ is one static library, a layer. A layer's headers are reachable only
# through an include folder of its own, which holds nothing but a link to it, so a source sees
# the headers of its own layer and of the layers it USES (and theirs), and an include running
# the wrong way fails to build. A layer may use only layers declared before it: the graph of
# layers has no cycle.
function(percolation_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "FOLDER" "SOURCES;USES;PRIVATE_USES")
    if(NOT layer_FOLDER)
        set(layer_FOLDER ${name})
    endif()
    foreach(used IN LISTS layer_USES layer_PRIVATE_USES)
        if(NOT TARGET percolation_${used})
            message(FATAL_ERROR "the layer ${name} uses ${used}, which is not declared before it")
        endif()
    endforeach()

    set(root ${PROJECT_BINARY_DIR}/layers/${name})
    get_filename_component(parent ${root}/${layer_FOLDER} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${layer_FOLDER} ${root}/${layer_FOLDER} SYMBOLIC)

    set(target percolation_${name})
    add_library(${target} STATIC ${layer_SOURCES})
    add_library(percolation::${name} ALIAS ${target})
    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${root}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/percolation>)
    target_compile_features(${target} PUBLIC cxx_std_17)
    # The Python module links the layers into a shared object. Not in WebAssembly, where
    # position-independent code reaches every global through a table: the page's 1024 x 1024
    # grid then took minutes to replay its openings.
    if(NOT EMSCRIPTEN)
        set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    list(TRANSFORM layer_USES PREPEND percolation_)
    list(TRANSFORM layer_PRIVATE_USES PREPEND percolation_)
    target_link_libraries(${target} PUBLIC ${layer_USES} PRIVATE ${layer_PRIVATE_USES})
    percolation_developer_settings(${target})
    set_property(GLOBAL APPEND PROPERTY PERCOLATION_LAYERS ${name})
endfunction()

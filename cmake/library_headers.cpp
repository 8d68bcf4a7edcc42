// The library the libraries' precompiled header is made for (see yol_precompile_library_headers
// in cmake/Yol.cmake); it holds nothing.

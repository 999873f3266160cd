# Writes OUTPUT, a C++ source that defines `const char* const NAME` holding the text of
# INPUT as it is (run as cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P EmbedText.cmake).
file(READ "${INPUT}" text)
string(FIND "${text}" ")tarnwick_embed\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds the raw string's closing mark")
endif()
file(WRITE "${OUTPUT}.new"
    "// Made from ${INPUT} by EmbedText.cmake; edit that file.\n"
    "namespace tarnwick {\n"
    "extern const char* const ${NAME};\n"
    "const char* const ${NAME} = R\"tarnwick_embed(${text})tarnwick_embed\";\n"
    "}  // namespace tarnwick\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

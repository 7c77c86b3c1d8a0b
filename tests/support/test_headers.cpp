// The source that the tests' precompiled header (GoogleTest and the JSON
// library) is made with; it has nothing of its own.

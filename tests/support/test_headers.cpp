// The translation unit that precompiles GoogleTest's headers for the test programs.

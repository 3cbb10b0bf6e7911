// Linked with the whole of one library (a platform folder, options, scan or
// app) and only the libraries below it: a call that runs back up the layers
// leaves a symbol undefined and fails the build. Never run.
int main() { return 0; }

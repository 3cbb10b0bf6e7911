// Linked with the whole of one platform library and only the libraries below
// it: a call that runs back up the layers leaves a symbol undefined and fails
// the build. Never run.
int main() { return 0; }

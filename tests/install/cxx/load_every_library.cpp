// Empty on purpose: the program only has to start with every library loaded.
int main() { return 0; }

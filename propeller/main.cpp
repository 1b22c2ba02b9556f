// propeller: writes a procedural marine propeller into a geometry database.
#include "propeller.h"

int main(int argc, char **argv) { return propeller::run_propeller(argc, argv); }

// The plug-in's host interface: the ten entry points a solver resolves by name after loading the library.
// Every entry returns nothing and ends by writing 0 to each of its status references.
//
// One thread at a time: within a process the entries are called from one thread, one call after the other,
// as a solver's time loop calls them. The library keeps its state in process-wide containers and takes no
// locks, so two threads in its entries at once corrupt it. Each MPI rank loads its own copy; ranks share
// nothing.
#pragma once

extern "C" {

void zarno_udf_fsi_version(int& value);
void zarno_udf_fsi_initialize(int mpiRank, char* projectData, unsigned long projectSize, char* fsiData,
                              unsigned long fsiSize, int& status);
// Writes no status.
void zarno_udf_fsi_initialize_surface_mesh(unsigned long nVertices, unsigned long* vertexIDs, double* x,
                                           double* y, double* z, unsigned long nTriangles, int* connectivity);
void zarno_udf_fsi_initialize_boundary(int boundaryID, char* name, unsigned long firstFacet,
                                       unsigned long facetCount, int& status);
// vertexIDs and values hold one entry per vertex of the boundary; count is not read.
void zarno_udf_fsi_set_load(int boundaryID, char* fieldName, unsigned long count, unsigned long* vertexIDs,
                            double* values, int& status);
// vertexIDs, x, y and z hold one entry per vertex of the boundary; the three further arrays are not used.
void zarno_udf_fsi_get_updated_vertices(unsigned long boundaryID, double time, unsigned long* vertexIDs,
                                        double* x, double* y, double* z, double*, double*, double*,
                                        int& status1, int& status2);
void zarno_udf_fsi_get_state_size(unsigned long& stateSize, int& status);
void zarno_udf_fsi_save_state(char* stateBuffer, int& status);
void zarno_udf_fsi_restore_state(char* stateBuffer, unsigned long stateSize, int& status);
void zarno_udf_fsi_finalize(int& status);

}  // extern "C"

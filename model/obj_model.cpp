// Placeholder until the OBJ loader lands.
#include "model/obj_model.h"

ObjModel TorusModel;
ObjModel SpikeballModel;
ObjModel LandscapeModel;
ObjModel TwisterModel;
int LoadObjModel(ObjModel*, const char*) { return 0; }
ObjGroup* FindGroup(ObjModel*, const char*) { return nullptr; }
ObjGroup* AddGroup(ObjModel*, const char*) { return nullptr; }
void ComputeVertexNormals(ObjModel*) {}
void DrawObjModel(const ObjModel*) {}
void LoadShowModels() {}

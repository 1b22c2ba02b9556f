units furlongs;
joint { arc = a; };
joint bad { arc = a/; location = (1, 2); rotate { direction = (0, 0); } };
joint four { arc = a/b; location = (0,0,0);
 rotate { direction = (0,0,1); limits = 1,2,3; }
 rotate { direction = (0,0,1); limits = 1,2,3; }
 rotate { direction = (0,0,1); limits = 1,2,3; }
 rotate { direction = (0,0,1); limits = 1,2,3; } };
joint nolimits { arc = a/b; location = (0,0,0); translate { direction = (1,0,0); } };
joint twice { arc = a/b; arc = a; location = (1,1,1); location = (2,2,2);
 translate { direction = (0,0,0); lower = 0; upper = -0; frob = 1; } };
constraint nogoal { joints { joints = j; } effector = fixed (0,0,0); };
constraint c2 { joints { joints = j; } joints { arc = a; } };
constraint c3 { joints { } point = grip { vertex = 3; } };
constraint c4 { wrong = 1; effector = cube { arc = a; } };
/* an open comment
that spans lines */ 42 3.5 ; } { 
joint path { path = a/b-; location = (0x10, 010, -1e3); rotate { limits = -INF, INF, 0; } };
constraint

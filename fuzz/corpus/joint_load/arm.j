# an arm with two joints and three constraints
units cm;
joint j {
	arc = top/a;
	location = (0, 0, 0);
	rotate { direction = (0, 0, 1); limits = -90, 90, 0; }
	rotate { direction = (0, 1, 0); lower = -45; upper = 45; current = 5; accepted = 3; }
	translate { direction = (1, 0, 0); limits = -2, 2, 1; }
};
joint elbow {
	path = top/arm-g2;
	location = (0, 1, 0);
	translate { direction = (0, 2, 0); limits = 1, -1, INF; }
};
constraint reach {
	joints { arc = top/a/g1; start = j; except = elbow; }
	effector = grip { arc = top/a/g1; vertex = 2; }
	point = fixed (3, 4, 0);
	weight = 2;
	priority = 0;
};
constraint {
	joints { joints = j, elbow; }
	effector = fixed (0, 0, 0);
	point = joint { arc = elbow; }
};
constraint far { joints { path = top/arm-g2; } effector = grip { path = top/arm-g2; }
	point = sphere { arc = top/a/b; } priority = 120; };

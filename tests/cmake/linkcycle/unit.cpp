// One unit for the libraries of the link-cycle check.
int linkCycleUnit()
{
    return 0;
}
